// The page's program: the show the page holds, played on the web host.
//
// The page makes a new instance of this program for each play; main builds the host from what
// the page hands it, powers the PC on and runs the player. The way out (end_program) leaves the
// instance resting for good (WebHost::finish), so main never returns from a show that ends.
#include "host/web/web_host.h"
#include "platform/machine.h"
#include "player/player.h"

int main() {
  std::string display;
  static WebHost host(web_config_from_page(display));
  PcConfig pc;
  display_by_name(display, pc.display);  // a name that is none of them leaves the EGA
  pc_start(&host, pc);
  player_main();
  end_program(0);
}
