// The one SDL event pump of the process: created by the first start of playback, it turns
// an SDL quit (or a broken event queue) into quit requests for every player.
#pragma once

#include <string>

// False with the system's text in AError when the pump's thread cannot be created.
bool EnsureSDLEventPump(std::string& AError);
// Ends the pump and waits for it; the next start of playback creates a new one.
void StopSDLEventPump();
