// Prints every argument of the engine's and the picture's domains with the portable function's
// result and the integer derived from it, one line each, for check_exact.py to compare with
// exact values: NAME<tab>MEMBER<tab>ARGUMENT<tab>RESULT<tab>INTEGER<tab>FUNCTION<tab>SCALE<tab>OFFSET,
// the doubles in C's hexadecimal form.
#include <cstdio>

#include "tests/portable_math/domains.h"

int main() {
    for (const exact_domains::Domain& domain : exact_domains::domains()) {
        for (int32_t member = domain.first; member <= domain.last; ++member) {
            const double x = domain.argument(member);
            const double value = exact_domains::portable_value(domain.function, x);
            std::printf("%s\t%d\t%a\t%a\t%d\t%d\t%a\t%a\n", domain.name, member, x, value, domain.derived(member),
                        static_cast<int>(domain.function), domain.scale, domain.offset);
        }
    }
    return 0;
}
