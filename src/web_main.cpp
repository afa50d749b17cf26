// The page's program: the show the page holds, played on the web host.
//
// The page makes a new instance of this program for each play; main builds the host from what
// the page hands it, powers the PC on and runs the player. The way out (end_program) leaves the
// instance resting for good (WebHost::finish), so main never returns from a show that ends.
#include "host/web/web_host.h"
#include "platform/machine.h"
#include "player/player.h"

namespace {
Display display_of(const std::string& name) {
  if (name == "cga") return Display::cga;
  if (name == "mono") return Display::mono;
  if (name == "bw") return Display::bw;
  return Display::ega;
}
}  // namespace

int main() {
  std::string display;
  static WebHost host(web_config_from_page(display));
  PcConfig pc;
  pc.display = display_of(display);
  pc_start(&host, pc);
  player_main();
  end_program(0);
}
