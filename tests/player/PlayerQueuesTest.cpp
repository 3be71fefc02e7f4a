// The hand-over structures of the engine: notification and event rings, packet and frame
// queues, clocks and the decoder's serial handling.
#include <cmath>
#include <future>

#include "PlayerTestSupport.h"
#include "ThreadParking.h"
#include "player/Clock.h"
#include "player/Decoder.h"
#include "player/EventQueue.h"
#include "player/FrameQueue.h"
#include "player/Notifier.h"
#include "player/PacketQueue.h"
#include "player/PlayEvent.h"

namespace wltest {
namespace {

using thread_parking::Publish;
using thread_parking::TThreadId;
using thread_parking::WaitUntilParked;

std::vector<TPlayEventEntry> Drain(TPlayEventRing& ring) {
  std::vector<TPlayEventEntry> entries;
  for (TPlayEventEntry e; ring.Pop(e);) entries.push_back(e);
  return entries;
}

TEST(PlayEventRing, EntriesOfTheSameKindCollapseIntoTheLatest) {
  TPlayEventRing ring;
  PushPlayEvent(ring, {pekState, psPause, 0});
  PushPlayEvent(ring, {pekState, psResume, 0});
  for (int i = 1; i <= 20; ++i) PushPlayEvent(ring, {pekPosition, i * 1000, i});
  PushPlayEvent(ring, {pekState, psStop, 0});
  EXPECT_TRUE(ring.Ready().IsSet());
  const auto entries = Drain(ring);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].value, psResume);
  EXPECT_EQ(entries[1].value, 20000);
  EXPECT_EQ(entries[1].bytes, 20);
  EXPECT_EQ(entries[2].value, psStop);
  EXPECT_FALSE(ring.Ready().IsSet());
}

TEST(PlayEventRing, AlternatingKindsKeepTheNewestNine) {
  TPlayEventRing ring;
  for (int i = 0; i < 12; ++i) PushPlayEvent(ring, {i % 2 ? pekPosition : pekState, i, 0});
  const auto entries = Drain(ring);
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries.front().value, 3);
  EXPECT_EQ(entries.back().value, 11);
  PushPlayEvent(ring, {pekState, psPlay, 0});
  ring.Clear();
  TPlayEventEntry left;
  EXPECT_FALSE(ring.Pop(left));
}

// The reader takes a burst of titles at once when a server sends ahead: each is delivered,
// in order, though their events collapse into one while the handler is busy.
TEST(Notifier, TitlesPushedWhileTheHandlerIsBusyAreAllDelivered) {
  std::mutex lock;
  std::condition_variable changed;
  bool release = false;
  std::vector<std::string> titles;
  TThreadId notifier{0};
  TNotifier n({.deliverState =
                   [&](TPlayState) {
                     Publish(notifier);
                     std::unique_lock held(lock);
                     changed.wait(held, [&] { return release; });
                   },
               .deliverPosition = [](int64_t, int64_t) {},
               .deliverStreamTitle =
                   [&](const std::string& title) {
                     std::lock_guard held(lock);
                     titles.push_back(title);
                     changed.notify_all();
                   },
               .deliverReconnect = [](int) {}});
  std::string error;
  ASSERT_TRUE(n.Start(error)) << error;
  n.PushState(psPlay);
  ASSERT_TRUE(WaitUntilParked(notifier)) << "the state handler never ran";
  for (const char* title : {"First", "Second", "Third"}) n.PushStreamTitle(title);
  {
    std::unique_lock held(lock);
    release = true;
    changed.notify_all();
    changed.wait_for(held, 5s, [&] { return titles.size() == 3; });
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second", "Third"}));
  }
  n.Stop(false);
}

TEST(EventQueueRing, HoldsAtMost127AndGetTakesTheOldestOfAType) {
  TEventQueue queue;
  for (int i = 0; i < 130; ++i) {
    SDL_Event e{};
    e.type = i == 64 ? kQuitRequestType : kRefreshEventType;
    e.user.code = i;
    queue.Push(e);
  }
  SDL_Event got{};
  ASSERT_TRUE(queue.TakeFirst([](const SDL_Event& e) { return e.type == kQuitRequestType; }, got));
  EXPECT_EQ(got.user.code, 64);
  int count = 0, first = -1, last = -1;
  while (queue.Pop(got)) {
    if (first < 0) first = got.user.code;
    last = got.user.code;
    ++count;
  }
  EXPECT_EQ(count, 126);  // 127 held, one taken by Get
  EXPECT_EQ(first, 3);    // the three oldest were dropped
  EXPECT_EQ(last, 129);
  EXPECT_FALSE(queue.Ready().IsSet());
}

class PlayerQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLibrariesOnce());
    InitFlushPacket();
  }
  static TPacketPtr Packet(int bytes, int64_t duration, int16_t fill = 0) {
    TPacketPtr pkt(fn::av_packet_alloc());
    fn::av_new_packet(pkt.get(), bytes);
    pkt->duration = duration;
    for (int i = 0; i + 1 < bytes; i += 2) std::memcpy(pkt->data + i, &fill, 2);
    return pkt;
  }
};

TEST_F(PlayerQueueTest, PacketQueueStampsSerialsAndCountsBytes) {
  TPacketQueue q;
  EXPECT_EQ(q.Put(Packet(100, 10).get()), -1);  // a new queue is aborted
  q.Start();
  EXPECT_EQ(q.Serial(), 1);
  EXPECT_EQ(q.Put(Packet(100, 10).get()), 0);
  q.Put(FlushPacket());
  EXPECT_EQ(q.Put(Packet(50, 5).get()), 0);
  EXPECT_EQ(q.NbPackets(), 4);
  EXPECT_EQ(q.Duration(), 15);
  const int node = (q.Size() - 150) / 4;
  EXPECT_GT(node, 0);

  TPacketPtr out(fn::av_packet_alloc());
  int serial = 0;
  std::vector<std::pair<int, int>> got;  // (size or -1 for flush, serial)
  while (q.Get(out.get(), false, &serial) == 1) {
    got.emplace_back(IsFlushPacket(out.get()) ? -1 : out->size, serial);
    fn::av_packet_unref(out.get());
  }
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{-1, 1}, {100, 1}, {-1, 2}, {50, 2}}));
  EXPECT_EQ(q.Size(), 0);
  EXPECT_EQ(q.Duration(), 0);

  q.Put(Packet(10, 1).get());
  q.Flush();
  EXPECT_EQ(q.NbPackets(), 0);
  EXPECT_EQ(q.Size(), 0);

  TThreadId getter{0};
  auto blocked = std::async(std::launch::async, [&] {
    Publish(getter);
    TPacketPtr p(fn::av_packet_alloc());
    return q.Get(p.get(), true, nullptr);
  });
  EXPECT_TRUE(WaitUntilParked(getter, &q, sizeof q)) << "an empty queue holds its getter";
  q.Abort();
  EXPECT_EQ(blocked.get(), -1);
}

TEST_F(PlayerQueueTest, FrameQueueOfNineKeepingTheLastBlocksTheTenthWrite) {
  TPacketQueue pq;
  pq.Start();
  TFrameQueue fq;
  ASSERT_EQ(fq.Init(&pq, 9, true), 0);
  for (int i = 0; i < 9; ++i) {
    TFFFrame* slot = fq.PeekWritable();
    ASSERT_NE(slot, nullptr);
    slot->serial = i;
    fq.Push();
  }
  TThreadId writer{0};
  std::atomic<bool> written{false};
  auto tenth = std::async(std::launch::async, [&] {
    Publish(writer);
    TFFFrame* slot = fq.PeekWritable();
    written = true;
    return slot != nullptr;
  });
  EXPECT_TRUE(WaitUntilParked(writer, &fq, sizeof fq)) << "the tenth write waits for room";
  EXPECT_FALSE(written);
  // The first Next keeps the frame shown; the second frees its slot.
  EXPECT_EQ(fq.PeekReadable()->serial, 0);
  fq.Next();
  EXPECT_EQ(fq.Remaining(), 8);
  // Woken all the same, the writer finds no room and waits again.
  fq.Signal();
  EXPECT_TRUE(WaitUntilParked(writer, &fq, sizeof fq)) << "a kept frame's slot is no room";
  EXPECT_FALSE(written);
  EXPECT_EQ(fq.PeekReadable()->serial, 1);
  fq.Next();
  EXPECT_TRUE(tenth.get());

  pq.Abort();
  fq.Signal();
  EXPECT_EQ(fq.PeekWritable(), nullptr);
}

TEST_F(PlayerQueueTest, AWriterAskingForRoomWaitsUntilThatManySlotsAreFree) {
  // The decoder asks for half the ring, so it wakes once per batch, not per frame.
  TPacketQueue pq;
  pq.Start();
  TFrameQueue fq;
  ASSERT_EQ(fq.Init(&pq, 9, false), 0);
  for (int i = 0; i < 9; ++i) {
    ASSERT_NE(fq.PeekWritable(), nullptr);
    fq.Push();
  }
  TThreadId writer{0};
  std::atomic<bool> written{false};
  auto batch = std::async(std::launch::async, [&] {
    Publish(writer);
    TFFFrame* slot = fq.PeekWritable(4);
    written = true;
    return slot != nullptr;
  });
  // Only a writer already waiting on the full ring is held for the batch.
  EXPECT_TRUE(WaitUntilParked(writer, &fq, sizeof fq)) << "the writer waits on the full ring";
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(fq.PeekReadable(), nullptr);
    fq.Next();
  }
  // Woken all the same, three free slots are not the four it asked for.
  fq.Signal();
  EXPECT_TRUE(WaitUntilParked(writer, &fq, sizeof fq)) << "the writer went on with too little room";
  EXPECT_FALSE(written);
  ASSERT_NE(fq.PeekReadable(), nullptr);
  fq.Next();
  EXPECT_TRUE(batch.get());
  EXPECT_EQ(fq.Remaining(), 5);
}

TEST_F(PlayerQueueTest, TheFirstNextMarksTheFrameShownUnderTheQueueLock) {
  // The read loop asks for what remains while the audio callback consumes.
  TPacketQueue pq;
  pq.Start();
  TFrameQueue fq;
  ASSERT_EQ(fq.Init(&pq, 9, true), 0);
  ASSERT_NE(fq.PeekWritable(), nullptr);
  fq.Push();
  std::atomic<bool> done{false};
  std::atomic<int> asked{0};
  auto readLoop = std::async(std::launch::async, [&] {
    while (!done) {
      fq.Remaining();
      ++asked;
    }
    return fq.Remaining();
  });
  ASSERT_NE(fq.PeekReadable(), nullptr);
  fq.Next();
  // The read loop asks twice more, so one question began after the mark, while the callback
  // does nothing that orders the two.
  const int before = asked;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (asked < before + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_GE(asked, before + 2) << "the read loop never asked";
  done = true;
  EXPECT_EQ(readLoop.get(), 0);
}

TEST_F(PlayerQueueTest, ClockReadsNaNOnceItsQueueWasFlushed) {
  std::atomic<int> queueSerial{1};
  TClock clock;
  clock.Init(&queueSerial);
  EXPECT_TRUE(std::isnan(clock.Get()));
  clock.Set(5.0, 1);
  EXPECT_NEAR(clock.Get(), 5.0, 0.5);
  clock.SetPaused(true);
  clock.SetAt(7.0, 1, ClockNow() - 3.0);
  EXPECT_EQ(clock.Get(), 7.0);
  queueSerial = 2;
  EXPECT_TRUE(std::isnan(clock.Get()));

  TClock external;
  external.Init(nullptr);
  external.SyncToSlave(clock);  // the slave reads NaN: nothing to take
  EXPECT_TRUE(std::isnan(external.Get()));
  clock.Set(42.0, 2);
  external.SyncToSlave(clock);
  EXPECT_NEAR(external.Get(), 42.0, 0.5);
}

TEST_F(PlayerQueueTest, DecoderDropsPacketsOfAnOlderSerialAndFinishesOnTheMarker) {
  const AVCodec* codec = fn::avcodec_find_decoder(AV_CODEC_ID_PCM_S16LE);
  ASSERT_NE(codec, nullptr);
  TCodecContextPtr ctx(fn::avcodec_alloc_context3(codec));
  ctx->sample_rate = kRate;
  fn::av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->pkt_timebase = AVRational{1, kRate};
  ASSERT_EQ(fn::avcodec_open2(ctx.get(), codec, nullptr), 0);

  TPacketQueue q;
  TWaitEvent emptyQueue;
  TDecoder d;
  ASSERT_EQ(DecoderInit(d, std::move(ctx), &q, &emptyQueue), 0);
  int markers = 0;
  d.on_end_marker = [&] { ++markers; };
  q.Start();
  q.Put(Packet(200, 100, 111).get());  // serial 1: dropped by the flush below
  q.Put(FlushPacket());
  TPacketPtr kept = Packet(200, 100, 222);
  kept->pts = 1000;
  q.Put(kept.get());
  q.PutNull(0);

  TFramePtr frame(fn::av_frame_alloc());
  ASSERT_EQ(DecodeFrame(d, frame.get()), TDecodeOutcome::Frame);
  EXPECT_EQ(d.pkt_serial, 2);
  EXPECT_EQ(frame->nb_samples, 100);
  EXPECT_EQ(frame->pts, 1000);
  int16_t first = 0;
  std::memcpy(&first, frame->data[0], 2);
  EXPECT_EQ(first, 222);
  fn::av_frame_unref(frame.get());

  EXPECT_EQ(DecodeFrame(d, frame.get()), TDecodeOutcome::Drained);
  EXPECT_EQ(d.finished, q.Serial());
  EXPECT_EQ(markers, 1);

  // Drained: the next call wakes the read loop and waits for a packet; an abort ends it.
  auto blocked = std::async(std::launch::async, [&] { return DecodeFrame(d, frame.get()); });
  EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
  // The read loop was not waiting when the wake-up came; its next wait still sees it.
  EXPECT_TRUE(emptyQueue.TakeFor(10s));
  q.Abort();
  EXPECT_EQ(blocked.get(), TDecodeOutcome::Aborted);
  DecoderDestroy(d);
}

}  // namespace
}  // namespace wltest
