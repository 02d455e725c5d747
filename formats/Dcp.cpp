// DCP / DCU (Disk Copy Pro, Disk Copy Utility; PC-98):
//   0x00 1   media (below)
//   0x01 160 track map: 1 = track C x 2 + H stored
//   0xA1 1   all-tracks flag: 1 = every track stored whatever the map
//   0xA2     the stored tracks in index order, sectors R 1..n
// No signature: the media byte, the map and the file's size must agree.
// Media 0x08 and 0x21 have 77 cylinders to NP2 and 80 to MAME; the size
// decides. Media 0x11 (BASIC 2HD) has track 0 at 26 x 128 in FM.
#include "formats/Containers.h"

namespace formats {

namespace {

constexpr std::size_t kDcpHeader = 0xA2;
constexpr int kDcpTracks = 160;

struct DcpMedia {
  std::uint8_t media;
  int cylinders, altCylinders;  // altCylinders 0: one count only
  Shape shape;
  bool basicTrack0;
};
constexpr DcpMedia kDcpMedia[] = {
    {0x01, 77, 0, {8, 3, false, 500}, false},
    {0x02, 80, 0, {15, 2, false, 500}, false},
    {0x03, 80, 0, {18, 2, false, 500}, false},
    {0x04, 80, 0, {8, 2, false, 250}, false},
    {0x05, 80, 0, {9, 2, false, 250}, false},
    {0x08, 77, 80, {9, 3, false, 500}, false},
    {0x11, 77, 0, {26, 1, false, 500}, true},
    {0x19, 80, 0, {16, 1, false, 250}, false},
    {0x21, 77, 80, {26, 1, false, 500}, false},
};

const Shape kBasicTrack0{26, 0, true, 500};

struct DcpPlan {
  const DcpMedia* media = nullptr;
  int tracks = 0;
  bool all = false;
};

std::uint64_t TrackBytes(const DcpMedia& m, int t) {
  return m.basicTrack0 && t == 0 ? kBasicTrack0.Bytes() : m.shape.Bytes();
}

// The layout data[0, size) has, or a status saying why none.
Status Plan(const unsigned char* data, std::size_t size, DcpPlan& plan) {
  Status s;
  if (size < kDcpHeader) {
    s.code = Code::kTruncated;
    s.value = kDcpHeader;
    s.limit = static_cast<std::int64_t>(size);
    return s;
  }
  for (const DcpMedia& m : kDcpMedia) {
    if (m.media == data[0]) plan.media = &m;
  }
  if (plan.media == nullptr) {
    s.code = Code::kField;
    s.value = data[0];
    return s;
  }
  if (data[0xA1] > 1) {
    s.code = Code::kField;
    s.at = 0xA1;
    s.value = data[0xA1];
    return s;
  }
  for (int i = 0; i < kDcpTracks; ++i) {
    if (data[1 + i] > 1) {
      s.code = Code::kField;
      s.at = static_cast<std::uint64_t>(1 + i);
      s.value = data[1 + i];
      return s;
    }
  }
  const DcpMedia& m = *plan.media;
  std::uint64_t body = size - kDcpHeader;
  for (int cylinders : {m.cylinders, m.altCylinders}) {
    if (cylinders == 0) continue;
    int tracks = cylinders * 2;
    // By the map (unless the flag says all), then all tracks whatever the
    // map says: some images carry a wrong map.
    for (bool all : {data[0xA1] == 1, true}) {
      std::uint64_t want = 0;
      for (int t = 0; t < tracks; ++t) {
        if (all || data[1 + t] == 1) want += TrackBytes(m, t);
      }
      if (want == body) {
        plan.tracks = tracks;
        plan.all = all;
        return s;
      }
    }
  }
  s.code = Code::kFileSize;
  s.value = static_cast<std::int64_t>(size);
  return s;
}

}  // namespace

int RecogniseDcp(const unsigned char* data, std::size_t size) {
  // A DIM header looks like a DCP one up to 0xA2: leave it to DIM.
  if (RecogniseDim(data, size) != kNot) return kNot;
  DcpPlan plan;
  return Plan(data, size, plan).code == Code::kOk ? kByHeader : kNot;
}

ReadResult ReadDcp(const unsigned char* data, std::size_t size) {
  DcpPlan plan;
  Status s = Plan(data, size, plan);
  if (s.code != Code::kOk) {
    ReadResult r;
    r.status = s;
    return r;
  }
  const DcpMedia& m = *plan.media;
  disk::Disk d;
  d.d88.media = m.shape.rateKbps == 500 ? kMedia2HD : kMedia2DD;
  d.tracks.resize(static_cast<std::size_t>(plan.tracks));
  std::size_t at = kDcpHeader;
  for (int t = 0; t < plan.tracks; ++t) {
    if (!plan.all && data[1 + t] != 1) continue;
    const Shape& shape = m.basicTrack0 && t == 0 ? kBasicTrack0 : m.shape;
    PutRegularTrack(d, t, shape, data + at);
    at += shape.Bytes();
  }
  ReadResult r;
  r.disks.push_back(std::move(d));
  return r;
}

}  // namespace formats
