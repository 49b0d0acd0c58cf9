#pragma once
// libntfs-3g's headers, for the NTFS device only. The library's headers assume that the C
// system headers below came first (they use off_t, va_list and time_t, and define their own
// struct timespec unless <sys/stat.h> was seen); nothing of ours calls the system through
// them. The library's min/max macros are removed again.

#include <stdarg.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/volume.h>
}
#undef min
#undef max
