// Whether this process's window carries X11's urgency hint: kept apart from the record's
// headers, whose Window is another than Xlib's.
#pragma once

bool urgentWindow(long pid);
// Takes the keyboard focus from every window, as a click into another program would.
void dropFocus();
