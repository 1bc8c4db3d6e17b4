// The word file on disk: how it is opened, appended to and emptied. The one
// part of the word screens that differs between platforms.
#pragma once

#include <cstdio>
#include <string_view>

// Opens the word file for reading, or gives nothing when there is no word
// file to read: missing, unreadable, or no file at all (a directory, a FIFO,
// a socket). Never waits for anyone.
std::FILE *apri_in_lettura();

// Whether there is a word file to lose, readable or not.
bool esiste();

// Appends `linea` to the word file in one write, creating the file if need
// be, and puts it on the disk. False when that could not be done; the file
// then holds what it held before.
bool accoda(std::string_view linea);

// Creates the word file empty, or empties it, and puts that on the disk.
bool azzera();
