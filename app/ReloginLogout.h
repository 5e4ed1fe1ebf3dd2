#pragma once

// The log-out that follows the re-login alert, until the More screen brings its own: SIP log-out, the
// stored password cleared (the user name and the remembered digest stay), the re-login flag set, and the
// login entry presented over the dial tab, where the next sign-in dismisses it.
void reloginLogout();
