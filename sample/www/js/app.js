document.getElementById("status").textContent = "The script ran.";
