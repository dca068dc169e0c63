// Whether this build runs under AddressSanitizer: its runs are slower, and
// some crash paths end differently.
#pragma once

namespace veldanor::testkit {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace veldanor::testkit
