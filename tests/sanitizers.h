// VESK_TEST_ASAN is defined when the test is built with AddressSanitizer, which reserves far more
// address space than any limit a test sets with RLIMIT_AS: such tests skip that part there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VESK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_TEST_ASAN 1
#endif
#endif
