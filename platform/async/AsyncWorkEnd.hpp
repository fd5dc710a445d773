#pragma once

namespace zuno {

// Ends the process's asynchronous work while everything it refers to still exists: the
// background pool finishes the jobs it is running and starts no other, then every handler and
// coroutine still waiting on the pool or on the main context is destroyed, here and now. Neither
// runs anything afterwards. A program calls it once its main context has stopped, before the
// objects its tasks use go out of scope; left to static destruction at exit, those tasks would be
// torn down after the objects they point at.
void endAsyncWork();

} // namespace zuno
