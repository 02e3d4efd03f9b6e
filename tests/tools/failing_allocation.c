/* Preloaded into a tool, fails its Nth allocation: malloc, calloc, realloc and the aligned ones,
 * through which operator new allocates too. N is FAILING_ALLOCATION_AT (none when unset); the
 * file FAILING_ALLOCATION_MARK names, when set, is created when the Nth call comes, so that a run
 * that never got that far is told apart. */
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

static unsigned long calls;

static int fail_this_call(void) {
    static long failing = -2;
    if (failing == -2) {
        const char* at = getenv("FAILING_ALLOCATION_AT");
        failing = at ? atol(at) : -1;
    }
    if ((long)__atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED) != failing) return 0;
    const char* mark = getenv("FAILING_ALLOCATION_MARK");
    if (mark) {
        const int file = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (file >= 0) close(file);
    }
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t size) { return fail_this_call() ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return fail_this_call() ? NULL : __libc_calloc(count, size); }
void* realloc(void* pointer, size_t size) { return fail_this_call() ? NULL : __libc_realloc(pointer, size); }
void* aligned_alloc(size_t alignment, size_t size) {
    return fail_this_call() ? NULL : __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) { return fail_this_call() ? NULL : __libc_memalign(alignment, size); }
int posix_memalign(void** result, size_t alignment, size_t size) {
    if (fail_this_call()) return ENOMEM;
    void* memory = __libc_memalign(alignment, size);
    if (!memory) return ENOMEM;
    *result = memory;
    return 0;
}
