// The process-wide terminating flag: set once the application begins to quit, it ends the
// library's waiting loops.
#pragma once

bool Terminating();
void SetTerminating(bool value);
