// The main routine of vbedetect: what the VBE controller reports, as text.
#pragma once

void DetectMain();
