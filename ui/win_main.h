// The program's entry: start-up in order, then the desktop's message loop.
#pragma once

int WinMain_Entry(int argc, char** argv);
