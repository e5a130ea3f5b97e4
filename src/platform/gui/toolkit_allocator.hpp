// The toolkit's allocations (Dear ImGui's, and those of the font rasteriser
// inside it). Neither checks what it is given: a refused allocation handed
// back as null is written through a moment later, in the font baking or in
// any frame. Here a refused allocation throws std::bad_alloc instead, out
// of the toolkit call that made it; the object it was made for (an atlas
// half built, a context in the middle of a frame) is left as it is and
// never used again.
#pragma once

namespace platform {

// Makes the toolkit allocate through the checked functions. Called before
// any other thread starts and before any toolkit context or atlas is made;
// again is harmless. (The toolkit keeps one pair of functions for every
// thread.)
void use_checked_toolkit_allocator();

// Whether an allocation of the toolkit's was refused on the calling thread:
// what the toolkit was doing there is left unfinished.
bool toolkit_failed_on_this_thread();

}  // namespace platform
