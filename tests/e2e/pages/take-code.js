// After a start with a sign-in link: the code waits for the page, which takes it once.
"use strict";

E2E.run(async () => ({
  first: await E2E.invoke("take_auth_code"),
  second: await E2E.invoke("take_auth_code"),
}));
