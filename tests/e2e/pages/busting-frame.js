// Runs in a frame of another origin on the trusted page and tries to move the top level: on the top page's
// word, by script with no user action; and on a click inside it, with the user's action. Its own mail link,
// clicked by the user, is the frame's navigation: it opens nothing.
"use strict";

(() => {
  const params = new URLSearchParams(location.search);
  document.body.style.cssText = "margin:0; min-height:100vh; background:#d6e4ff; cursor:pointer;";
  const mail = document.createElement("a");
  mail.href = "mailto:framed@example.org?subject=From%20a%20frame";
  mail.textContent = "the frame's mail link";
  mail.style.cssText = "position:fixed; left:10px; top:10px; font-size:20px;";
  document.body.append(mail);
  window.addEventListener("message", (event) => {
    if (event.data && event.data.bust) {
      top.location = event.data.bust;
      parent.postMessage({ bustingFrame: "tried" }, "*");
    }
  });
  document.addEventListener("click", (event) => {
    if (event.target.closest && event.target.closest("a")) return;
    top.location = params.get("clickTo");
    parent.postMessage({ bustingFrame: "clicked" }, "*");
  });
  parent.postMessage({ bustingFrame: "loaded" }, "*");
})();
