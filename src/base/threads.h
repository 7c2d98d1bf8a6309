#pragma once
// Sharing the processors between a process's own threads.

namespace Engine {

// Gives the calling thread a lower share of the processors than the threads of the process
// that it competes with, `steps` nice values lower (the nice value is the thread's own on
// Linux). Nothing is reported when that is refused: the thread then keeps its share.
void yieldProcessors(int steps);

}  // namespace Engine
