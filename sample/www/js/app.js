// Reports on the page itself whether its style sheet and image arrived, so
// a headless browser can check the whole page from its rendered text.
window.addEventListener("load", function () {
  var heading = document.querySelector("h1");
  var image = document.querySelector("img");
  var parts = ["The script ran"];
  if (getComputedStyle(heading).color === "rgb(34, 170, 102)") {
    parts.push("the style sheet applied");
  }
  if (image.complete && image.naturalWidth === 8) {
    parts.push("the image loaded");
  }
  document.getElementById("status").textContent = parts.join(", ") + ".";
});
