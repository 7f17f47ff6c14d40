#pragma once

// The program's messages as modal boxes with a title, the text and an OK button, from now on.
void ShowMessagesInBoxes();
