// Joined to the end of the page's program (--post-js). The WebAssembly is in the program as base64
// (SINGLE_FILE), and the runtime's own decoding, a loop over every character, is the dearest step
// of the page's start (about 5 ms): where the browser decodes base64 itself, it does it instead.
// A function declared again further down the same scope is the one every call finds.
function intArrayFromBase64(s) {
  if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(s);
  var decoded = atob(s), bytes = new Uint8Array(decoded.length);
  for (var i = 0; i < decoded.length; ++i) bytes[i] = decoded.charCodeAt(i);
  return bytes;
}
