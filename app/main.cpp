// Entry point of zn-lumivue. The start-up processor check runs first, as in the
// full application; the editor window itself is not part of this build yet.
#include <cstdio>

int main(int, char**) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("sse4.1")) {
        std::fputs("SSE4.1 is required.\n", stderr);
        return 1;
    }
    std::puts("ZN Lumivue: the editor window is not built yet. This build holds the core"
              " libraries and their tests only (run ./test.sh).");
    return 0;
}
