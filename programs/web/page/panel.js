// The start panel: the choice of show, a line of news, the start button.
export const panel = document.getElementById('panel');
export const startButton = document.getElementById('start');
export const showChoices = [...document.querySelectorAll('input[name=show]')];
const message = document.getElementById('message');

export function chosenShow() {
  return showChoices.find((input) => input.checked).value;
}

// Chooses `show` ("vga" or "cga"), where it is one of the choices.
export function choose(show) {
  const input = showChoices.find((choice) => choice.value === show);
  if (input) input.checked = true;
}

// A line in the start panel; a problem stands out.
export function say(text, { problem = false } = {}) {
  message.textContent = text;
  message.hidden = !text;
  message.classList.toggle('problem', problem);
}
