// End-to-end harness: runs a program under a pseudo-terminal inside libvterm
// and exposes the emulated screen. (Filled in with the terminal rendering.)
#pragma once
