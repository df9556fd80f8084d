// The program's entry sequence, which the system's own entry point calls
// (WinMain on Windows, main elsewhere).
#pragma once

int AlbufixMain();
