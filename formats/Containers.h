// Each container's recogniser, reader and writer, one source file each
// (the layouts are described there); the table in Formats.cpp names them.
#ifndef D88CUT_FORMATS_CONTAINERS_H_
#define D88CUT_FORMATS_CONTAINERS_H_

#include "formats/Common.h"

namespace formats {

int RecogniseD88(const unsigned char* data, std::size_t size);
ReadResult ReadD88(const unsigned char* data, std::size_t size);
WriteResult WriteD88(const disk::Disk& d, const WriteOptions& options);

int RecogniseFdi(const unsigned char* data, std::size_t size);
ReadResult ReadFdi(const unsigned char* data, std::size_t size);
WriteResult WriteFdi(const disk::Disk& d, const WriteOptions& options);

int RecogniseDim(const unsigned char* data, std::size_t size);
ReadResult ReadDim(const unsigned char* data, std::size_t size);
WriteResult WriteDim(const disk::Disk& d, const WriteOptions& options);

int RecogniseFdd(const unsigned char* data, std::size_t size);
ReadResult ReadFdd(const unsigned char* data, std::size_t size);

int RecogniseNfd(const unsigned char* data, std::size_t size);
ReadResult ReadNfd(const unsigned char* data, std::size_t size);
WriteResult WriteNfd(const disk::Disk& d, const WriteOptions& options);

int RecogniseDcp(const unsigned char* data, std::size_t size);
ReadResult ReadDcp(const unsigned char* data, std::size_t size);

int RecogniseImd(const unsigned char* data, std::size_t size);
ReadResult ReadImd(const unsigned char* data, std::size_t size);
WriteResult WriteImd(const disk::Disk& d, const WriteOptions& options);

int RecogniseDip(const unsigned char* data, std::size_t size);
ReadResult ReadDip(const unsigned char* data, std::size_t size);

int RecogniseTd0(const unsigned char* data, std::size_t size);
ReadResult ReadTd0(const unsigned char* data, std::size_t size);

int RecogniseDsk(const unsigned char* data, std::size_t size);
ReadResult ReadDsk(const unsigned char* data, std::size_t size);
WriteResult WriteDsk(const disk::Disk& d, const WriteOptions& options);

// Known by its signature only, "HXCPICFE" or "HXCHFEV3" (which is refused
// as a version not read); read only.
int RecogniseHfe(const unsigned char* data, std::size_t size);
ReadResult ReadHfeImage(const unsigned char* data, std::size_t size);

}  // namespace formats

#endif  // D88CUT_FORMATS_CONTAINERS_H_
