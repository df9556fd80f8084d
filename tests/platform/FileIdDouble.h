// A stand-in for the Windows backend's file ids, linked by tests only: every
// file has one 64-bit number, as two files on ReFS can, and its real
// 128-bit id, or none where a test says the system has none.
#pragma once

// Whether later asks for a 128-bit id are answered.
void AnswerLongFileIds(bool answered);
