// How B2.exe calls into the plug-in. The client is a 32-bit program: it pushes each argument as one
// 32-bit word, expects the callee to remove them (stdcall), and promises only 4-byte stack
// alignment. On i686 the call goes through a small assembler routine that does exactly that and
// measures where the stack pointer ends up, so a callee with the wrong calling convention or
// argument sizes is seen at once instead of corrupting B2's frame. On x86_64 there is one calling
// convention and the arguments travel in registers.
#include <cstdint>

#include "b2_host.h"

#if defined(__i386__)

extern "C" {
// b2StdcallProbe(function, args, count, moved): pushes args[count - 1] .. args[0] so that the stack
// pointer is 4 modulo 16 at the call, calls function, and stores in *moved how many bytes the
// callee removed beyond the 4 * count it should have (0 when it is stdcall with those arguments).
// Returns the callee's EAX. The frame is rebuilt from EBP, so a wrong callee cannot upset it.
int b2StdcallProbe(void* function, const std::uintptr_t* args, int count, int* moved);
}

__asm__(
    ".text\n"
    ".globl _b2StdcallProbe\n"
    "_b2StdcallProbe:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 12(%ebp), %esi\n"          // args
    "  movl 16(%ebp), %ecx\n"          // count
    "  movl %esp, %edi\n"
    "  andl $-16, %edi\n"
    "  subl $60, %edi\n"               // the stack pointer at the call: 4 modulo 16
    "  leal (%edi,%ecx,4), %esp\n"
    "  movl %esp, %ebx\n"              // where it must be once the callee has returned
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %ebx, %ecx\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

#endif

namespace b2 {

int CallPlugin(const char* name, void* function, std::initializer_list<std::uintptr_t> args) {
#if defined(__i386__)
  int moved = 0;
  int result = b2StdcallProbe(function, args.begin(), static_cast<int>(args.size()), &moved);
  if (moved != 0)
    Log("STACK %s: %d bytes removed with %d arguments; stdcall removes %d", name,
        static_cast<int>(4 * args.size()) + moved, static_cast<int>(args.size()), static_cast<int>(4 * args.size()));
  return result;
#else
  using W = std::uintptr_t;
  const W* a = args.begin();
  switch (args.size()) {
    case 0: return reinterpret_cast<int (*)()>(function)();
    case 1: return reinterpret_cast<int (*)(W)>(function)(a[0]);
    case 2: return reinterpret_cast<int (*)(W, W)>(function)(a[0], a[1]);
    case 3: return reinterpret_cast<int (*)(W, W, W)>(function)(a[0], a[1], a[2]);
    default: Log("CallPlugin %s: %d arguments", name, static_cast<int>(args.size())); return 0;
  }
#endif
}

}  // namespace b2
