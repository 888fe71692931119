/* Included before each musl source. The C library's <math.h> comes first, as it is; the
 * names musl gives its internal helpers, some of which glibc's <math.h> declares for its
 * own (__sin, __cos, ...), are then made ours, so the two never meet. */
#include <math.h>
#define __sin ket_musl_sin
#define __cos ket_musl_cos
#define __tan ket_musl_tan
#define __sindf ket_musl_sindf
#define __cosdf ket_musl_cosdf
#define __tandf ket_musl_tandf
#define __rem_pio2 ket_musl_rem_pio2
#define __rem_pio2f ket_musl_rem_pio2f
#define __rem_pio2_large ket_musl_rem_pio2_large
#define __expo2 ket_musl_expo2
#define __expo2f ket_musl_expo2f
#define __sinl ket_musl_sinl
#define __cosl ket_musl_cosl
#define __tanl ket_musl_tanl
#define __rem_pio2l ket_musl_rem_pio2l
#define __polevll ket_musl_polevll
#define __p1evll ket_musl_p1evll
