// Raw bodies seen from the transport's side, sent by hand as the page script would send their first parts.
// From an untrusted address the first part of a 1 GiB call is refused with the page check's message, so no
// buffer is ever made for it; of three 1 GiB calls from a trusted page the third is refused at once, because
// the first two hold the 2 GiB budget for calls in flight. The two open calls are then ended (a part that
// disagrees on the total ends a call) and a small save still works.
"use strict";

E2E.run(async () => {
  const GiB = 1024 * 1024 * 1024;
  const part = new Uint8Array(1024 * 1024).fill(0x5a);
  const sendPart = async (id, total = GiB, length = part.length) => {
    try {
      const reply = await fetch("kestrune-ipc://localhost/save_sample", {
        method: "POST",
        headers: {
          "content-type": "application/octet-stream",
          "x-file-name": `${id}.bin`,
          "x-kestrune-call": id,
          "x-kestrune-offset": "0",
          "x-kestrune-length": String(length),
          "x-kestrune-total": String(total),
        },
        body: part.subarray(0, length),
      });
      return { status: reply.status, body: await reply.text() };
    } catch (error) {
      return { failed: String(error) };
    }
  };
  const r = {};
  const original = location.href;
  history.replaceState(null, "", "/elsewhere");
  r.untrusted = await sendPart("untrusted-gibibyte");
  history.replaceState(null, "", original);
  r.first = await sendPart("budget-one");
  r.second = await sendPart("budget-two");
  r.third = await sendPart("budget-three");
  r.endFirst = await sendPart("budget-one", 1, 1);
  r.endSecond = await sendPart("budget-two", 1, 1);
  r.afterwards = await E2E.invoke("save_sample", new TextEncoder().encode("small"), {
    headers: { "x-file-name": "after-budget.bin" },
  });
  return r;
});
