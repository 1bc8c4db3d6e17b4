// The screen header and the main menu.
#pragma once

// Clears the screen and draws the two header lines.
void inizio();

// Draws the menu and returns the key chosen, folded to lower case; 'e' once
// the input has ended, since nothing more can be chosen then.
char menu();
