// What the page's parts share: the module, the audio, the run going and the session watched.
export const params = new URLSearchParams(location.search);
// Loaded by the tests (?test=1): the canvas is read back, the sound recorded, and the hooks
// the tests read are installed.
export const testing = params.get('test') === '1';

export const page = {
  module: null,       // the show's module, once loaded
  answers: null,      // how a run can end, as the module answers: { ended, stopped, ... }
  pictureNames: null, // the picture file each show loads, learned from the module
  context: null,      // the audio context, made at the first start
  soundPath: null,    // the worklet, or the fallback where there is none
  volume: null,       // the gain after each run's sound node: what is recorded is before it
  sound: null,        // the run's sound
  running: null,      // the run going, until it answers
  stopWanted: false,  // the run going is being stopped
  keyWaiter: null,    // ends the show's wait for a key, while it waits
  // What is being watched: the show, its clock, where it is, what the survey learned.
  session: null,
  pictures: null,     // the screen's pictures, waiting and shown
};
