/*
 * Turns two silent failures into a one-line report on standard error before the process ends: a
 * stack overflow and a failed heap allocation. install_process_guards routes SIGSEGV to on_segv on
 * an alternate signal stack, then calls guard_current_thread_stack for the calling thread.
 * guard_current_thread_stack maps that thread's alternate stack and records in the thread-local
 * guard_range the addresses just below its stack. on_segv reports only faults inside that range
 * and always restores the default action. The global operator new forms route through allocate or
 * allocate_aligned, which report the requested size and abort when memory runs out.
 */
#include "shell/process_guards.hpp"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "shell/panic.hpp"

namespace qmd::shell {
namespace {

// Room for on_segv and the write calls it makes, since the overflowed stack itself cannot be used.
constexpr std::size_t ALT_STACK_SIZE = 64 * 1024;
// Below the lowest stack address the kernel keeps a guard gap; a fault there is the stack running over.
constexpr std::uintptr_t GUARD_GAP = 1024 * 1024;

// Half-open address range [low, high) of the current thread; it stays {0, 0} until
// guard_current_thread_stack succeeds, so that no fault address matches it.
struct GuardRange {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};
thread_local GuardRange guard_range;

// Everything below runs inside a signal handler or with the heap exhausted: no allocation, only write(2).
void write_all(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;  // standard error closed: the text is lost, the outcome stays the same
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Writes the digits from the end of the buffer backwards, with no allocation: 305 puts '5', '0',
// '3' and returns "305". The 24 bytes hold the 20 digits of the largest unsigned long long.
std::string_view decimal(unsigned long long value, char (&buffer)[24]) {
  char* end = buffer + sizeof buffer;
  char* at = end;
  // A do loop rather than a while loop, so that zero still yields "0".
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return {at, static_cast<std::size_t>(end - at)};
}

void on_segv(int, siginfo_t* info, void*) {
  auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // Faults outside the stack's guard range still end the process, but without this report.
  if (address >= guard_range.low && address < guard_range.high) {
    char digits[24];
    write_all("\nthread '");
    write_all(current_thread_name());
    write_all("' (");
    write_all(decimal(static_cast<unsigned long long>(::syscall(SYS_gettid)), digits));
    write_all(") has overflowed its stack\n");
  }
  // Back to the default action: returning re-runs the faulting access, which now ends the process with SIGSEGV.
  ::signal(SIGSEGV, SIG_DFL);
}

// Size, then either a backtrace or BACKTRACE_HINT, then abort; everything is written with write(2)
// because the heap has just failed.
[[noreturn]] void allocation_failed(std::size_t size) {
  char digits[24];
  write_all("memory allocation of ");
  write_all(decimal(size, digits));
  write_all(" bytes failed\n");
  if (backtrace_wanted()) {
    // A fixed array on the stack, because allocating here would fail again.
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
  } else {
    write_all(BACKTRACE_HINT);
  }
  std::abort();
}

void* allocate(std::size_t size) {
  // A size of 0 asks malloc for 1 byte, so that the null check signals only a real failure.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  allocation_failed(size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment: a size of 10 at 16 becomes 16,
  // and 0 becomes the alignment itself.
  std::size_t rounded = (size + align - 1) / align * align;
  if (void* block = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return block;
  allocation_failed(size);
}

}  // namespace

// Has to run on the thread it protects, since both the alternate stack and guard_range belong to
// the calling thread.
void guard_current_thread_stack() {
  void* alt = ::mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (alt == MAP_FAILED) return;  // no report for this thread's overflow, but nothing else changes
  stack_t stack{};
  stack.ss_sp = alt;
  stack.ss_size = ALT_STACK_SIZE;
  // When the alternate stack cannot be installed, the mapping is returned and guard_range stays
  // empty.
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(alt, ALT_STACK_SIZE);
    return;
  }
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attr, &low, &size) == 0) {
      auto base = reinterpret_cast<std::uintptr_t>(low);
      // With a stack base of 0x7f0000100000 and 4096-byte pages, the range is [0x7f0000000000,
      // 0x7f0000101000). It covers the whole gap and the lowest page, and the subtraction is
      // clamped at zero.
      guard_range = {base > GUARD_GAP ? base - GUARD_GAP : 0, base + static_cast<std::uintptr_t>(::getpagesize())};
    }
    ::pthread_attr_destroy(&attr);
  }
}

void install_process_guards() {
  struct sigaction action {};
  action.sa_sigaction = on_segv;
  // SA_ONSTACK runs the handler on the alternate stack, which is the only way it can run after an
  // overflow.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, nullptr);
  guard_current_thread_stack();
}

}  // namespace qmd::shell

// The replaceable allocation functions: a failure is reported with its size and aborts (the nothrow forms keep
// their contract of returning null).
void* operator new(std::size_t size) { return qmd::shell::allocate(size); }
// The array and aligned forms share the same report-and-abort path as plain new.
void* operator new[](std::size_t size) { return qmd::shell::allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return qmd::shell::allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return qmd::shell::allocate_aligned(size, alignment);
}
// The nothrow forms skip allocation_failed, so a failure returns null here instead of ending the
// process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  auto align = static_cast<std::size_t>(alignment);
  return std::aligned_alloc(align, size == 0 ? align : (size + align - 1) / align * align);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(size, alignment, tag);
}
// Every delete form calls free, because every new form above allocates with malloc or
// aligned_alloc.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
