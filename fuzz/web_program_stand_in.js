// The fuzz targets' stand-in for the web player's program (the real one is built with
// emscripten, which the fuzz build does not use): --html puts it into the page as it would the
// program, so the page is made and read back whole.
var winshowWebProgram = function () { return null; };
