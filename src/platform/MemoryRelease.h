#pragma once
// Handing freed heap memory back to the system. The C library keeps what a thread frees for
// that thread's later use; memory freed in bulk by one thread (a volume index, say) while other
// threads go on allocating in heaps of their own would stay counted against the process until
// it ends. Any thread may call this; it holds up the allocator for a moment.

namespace brindle {

// Returns the free pages of every heap of the process to the system, where the C library
// allows it; does nothing elsewhere.
void ReturnFreeMemory();

}  // namespace brindle
