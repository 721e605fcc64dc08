// The folder picker: the driver picks a folder in the real dialog, then dismisses it the second time.
// Saving afterwards must land in the chosen folder.
"use strict";

E2E.run(async () => {
  const r = {};
  const kick = await E2E.fetchBytes("/kestrune/samples/kick-deep.wav");
  await E2E.post("folder-picker.choose", true);
  r.chosen = await E2E.invoke("choose_download_folder", undefined, undefined, 60000);
  r.saveThere = await E2E.invoke("save_sample", kick, { headers: { "x-file-name": "in-chosen.wav" } });
  await E2E.post("folder-picker.cancel", true);
  r.cancelled = await E2E.invoke("choose_download_folder", undefined, undefined, 60000);
  r.settingsAfterCancel = await E2E.invoke("get_settings");
  return r;
});
