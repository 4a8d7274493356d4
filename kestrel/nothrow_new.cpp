// The tools' nothrow operator new: std::malloc and nothing else. The C++
// library's own calls the throwing operator new and catches what it throws,
// and throwing needs memory of its own: where a tight limit on the address
// space left none for it at start-up, a failed allocation ended the process
// instead of returning null. Only the tools link this file; the default
// operator delete frees what malloc gave. The address sanitizer keeps its
// own operators, which pair new with delete.
#if defined(__SANITIZE_ADDRESS__)
#define KESTREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTREL_ADDRESS_SANITIZER 1
#endif
#endif

#if !defined(KESTREL_ADDRESS_SANITIZER)

#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

#endif
