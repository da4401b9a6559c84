// The memory-stream pool.
#include "uqvThreadGraphics.h"

#include <gtest/gtest.h>
#include <thread>

TEST(TMemoryStreamFactory, KeepsAtMost25EmptiedStreams)
{
    TMemoryStreamFactory factory;
    auto fresh = factory.GetMemoryStream(); // empty pool: a new stream
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(factory.PooledCount(), 0);

    std::vector<std::unique_ptr<TMemoryStream>> streams;
    for (int i = 0; i < 26; ++i) {
        streams.push_back(std::make_unique<TMemoryStream>(QByteArray("data")));
        streams.back()->setPosition(2);
    }
    const TMemoryStream* first = streams.front().get();
    for (auto& s : streams)
        factory.ReleaseMemoryStream(std::move(s));
    EXPECT_EQ(factory.PooledCount(), 25); // the 26th was freed
    factory.ReleaseMemoryStream(nullptr);
    EXPECT_EQ(factory.PooledCount(), 25);

    auto reused = factory.GetMemoryStream();
    EXPECT_EQ(reused.get(), first); // the first pooled one
    EXPECT_EQ(reused->Size(), 0);
    EXPECT_EQ(reused->Position(), 0);
    EXPECT_EQ(factory.PooledCount(), 24);

    factory.Close();
    EXPECT_EQ(factory.PooledCount(), 0);
    factory.ReleaseMemoryStream(std::move(reused)); // after Close: freed at once
    EXPECT_EQ(factory.PooledCount(), 0);
}

TEST(TMemoryStreamFactory, SharedByThreads)
{
    TMemoryStreamFactory factory;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&factory] {
            for (int i = 0; i < 500; ++i) {
                auto s = factory.GetMemoryStream();
                s->Write(QByteArray(64, 'x'));
                factory.ReleaseMemoryStream(std::move(s));
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_LE(factory.PooledCount(), 4);
    EXPECT_GE(factory.PooledCount(), 1);
}

TEST(TTileInfo, CarriesItsBytesAndPictureSharedNotCopied)
{
    TTileJob job;
    job.Service = tsOSM;
    job.X = 2;
    job.Y = 3;
    job.Z = 1;
    job.Address = QStringLiteral("http://h/1/2/3.png");
    job.DecodePicture = true;
    const QByteArray bytes("png");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    TTileInfo tile(job, {});
    EXPECT_TRUE(tile.Undecodable()); // a picture job without its picture yet
    tile.setBytes(bytes);
    tile.setPicture(picture);
    // Moved along the road (queue slot, received list) without a copy.
    TTileInfo moved(std::move(tile));
    EXPECT_EQ(moved.Bytes().constData(), bytes.constData());
    EXPECT_EQ(moved.Picture().constBits(), picture.constBits());
    EXPECT_FALSE(moved.Undecodable());
    const int32_t pooled = MemoryStreamFactory->PooledCount();
    moved = TTileInfo();
    // No stream of the process pool is taken or given back by a tile.
    EXPECT_EQ(MemoryStreamFactory->PooledCount(), pooled);
}
