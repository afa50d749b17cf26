// What winshow carries for --html: the page's template and the page's program (the emulated PC
// compiled to WebAssembly, one JavaScript file), put into winshow by the build.
#pragma once

#include <string_view>

// The template of the page (src/host/web/page.html); empty when winshow was built without its
// web player.
std::string_view web_page_template();

// The page's program (web/CMakeLists.txt builds it); empty when winshow was built without it.
std::string_view web_page_program();
