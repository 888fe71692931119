/* musl's data headers include <features.h> for names this build defines itself (hidden);
 * the C library's own, where it has one (glibc), is what its other headers expect. */
#pragma once
#if defined(__has_include_next)
#if __has_include_next(<features.h>)
#include_next <features.h>
#endif
#endif
