// play-until-signalled ADDRESS: plays the address through the player engine for up to a
// minute, printing "state <n>" for each state it is told of. It leaves SIGINT and SIGTERM
// as the process found them (their default action ends it): the signal test expects that
// action, not a playback stopped by SDL while the process goes on.
#include <chrono>
#include <cstdio>
#include <thread>

#include "player/FFPlay.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TFFPlayer player;
  player.SetDisableVideo(true);
  player.SetDisableDisplay(true);
  player.SetTriggerEventInMainThread(false);
  player.SetOnState([](TFFBasePlayer*, TPlayState s) {
    std::printf("state %d\n", static_cast<int>(s));
    std::fflush(stdout);
  });
  if (!player.LoadAVLib("") || !player.Open(argv[1])) return 1;
  std::this_thread::sleep_for(std::chrono::minutes(1));
  return 0;
}
