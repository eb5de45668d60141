// Text to double in a 32-bit process. The prebuilt 32-bit libstdc++ does its arithmetic on the x87,
// and its from_chars takes a short cut (mantissa times an exact power of ten) that is correctly
// rounded only when the x87 rounds to 53 bits. A host may run the x87 at 64 bits, the default of
// mingw and Delphi programs; then "2053549811317591e17" comes out one unit in the last place off.
// The link wraps every call of from_chars for double (see CMakeLists.txt) and runs it with the x87
// set to 53 bits, round to nearest, exceptions masked. The host's whole x87 environment comes back
// afterwards, its exception flags included, so no flag raised in here is left pending for it.
#if defined(__i386__)

#include <charconv>

extern "C" {

std::from_chars_result __real__ZSt10from_charsPKcS0_RdSt12chars_format(const char* First, const char* Last,
                                                                        double& Value, std::chars_format Format);

std::from_chars_result __wrap__ZSt10from_charsPKcS0_RdSt12chars_format(const char* First, const char* Last,
                                                                        double& Value, std::chars_format Format) {
  const unsigned short DoubleNearestMasked = 0x027F;
  struct {
    unsigned char Bytes[28];
  } Saved;
  __asm__ volatile("fnstenv %0" : "=m"(Saved) : : "memory");
  __asm__ volatile("fldcw %0" : : "m"(DoubleNearestMasked) : "memory");
  const std::from_chars_result Result = __real__ZSt10from_charsPKcS0_RdSt12chars_format(First, Last, Value, Format);
  __asm__ volatile("fldenv %0" : : "m"(Saved) : "memory");
  return Result;
}

}  // extern "C"

#endif
