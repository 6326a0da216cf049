// The JSON results stream against its limit: rows rendered as JSON data
// messages and sent through the runner's ZeroMQ socket to a PULL socket
// drained by another thread, against plain zmq_send of the same messages
// rendered beforehand. Prints messages and rows per second of each.
//
//   bench_json_stream [rows] [variables] [rows per message]
//
// Defaults: 200000 rows of the time and 25 variables (the test models'
// width), 16 rows per message (TVK_ZMQ_MSG_DATA_POINTS_MAX_LIMIT=16).
#include "runner/results_json_stream.h"
#include "runner/results_zmq_socket.h"

#include <zmq.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Receives `count` messages on the PULL socket.
void drain(zmq::socket_t &pull, std::size_t count) {
    zmq::message_t message;
    for (std::size_t i = 0; i < count; ++i)
        if (!pull.recv(message))
            break;
}

} // namespace

int main(int argc, char **argv) {
    const int rowCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int variables = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;
    const int perMessage = argc > 3 ? std::max(1, std::atoi(argv[3])) : 16;
    const int width = variables + 1;

    std::vector<std::vector<double>> rows(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        rows[static_cast<std::size_t>(r)].resize(static_cast<std::size_t>(width));
        rows[static_cast<std::size_t>(r)][0] = 0.01 * r;
        for (int j = 1; j < width; ++j)
            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] = std::sin(0.001 * r * j) * 1e3 / j;
    }
    QStringList names;
    for (int j = 1; j < width; ++j)
        names << QStringLiteral("SUBMODEL_%1.variable").arg(j);
    const JsonStreamIdentity identity{QStringLiteral("bench-sim"), QStringLiteral("bench-runset")};
    auto rowAt = [&rows](qsizetype r) { return rows[static_cast<std::size_t>(r)].data(); };

    zmq::context_t context;
    zmq::socket_t pull(context, zmq::socket_type::pull);
    pull.bind("tcp://127.0.0.1:*");
    const std::string endpoint = pull.get(zmq::sockopt::last_endpoint);
    const std::size_t messageCount = static_cast<std::size_t>((rowCount + perMessage - 1) / perMessage);

    // The runner's way: render each chunk, send it through its socket.
    std::size_t bytes = 0;
    std::vector<QByteArray> rendered;
    rendered.reserve(messageCount);
    {
        ZmqResultsSocket socket;
        QString failure;
        if (!socket.open({QString::fromStdString(endpoint), 10000, 10000}, failure)) {
            std::fprintf(stderr, "%s", failure.toLocal8Bit().constData());
            return 1;
        }
        std::thread receiver(drain, std::ref(pull), messageCount);
        const auto start = Clock::now();
        renderJsonDataMessages(identity, names, rowCount, width, perMessage, rowAt, [&](const QByteArray &m) {
            bytes += static_cast<std::size_t>(m.size());
            rendered.push_back(m);
            return socket.send(m) == ZmqResultsSocket::Result::Sent;
        });
        receiver.join();
        const double t = seconds(start);
        std::printf("rendered and sent: %zu messages (%.0f bytes each) in %.3f s: %.0f messages/s, %.0f rows/s\n",
                    rendered.size(), double(bytes) / double(rendered.size()), t, double(rendered.size()) / t,
                    rowCount / t);
    }

    // The limit: zmq_send of the same bytes, rendered beforehand.
    {
        zmq::socket_t push(context, zmq::socket_type::push);
        push.connect(endpoint);
        std::thread receiver(drain, std::ref(pull), rendered.size());
        const auto start = Clock::now();
        for (const QByteArray &m : rendered)
            zmq_send(push.handle(), m.constData(), static_cast<std::size_t>(m.size()), 0);
        receiver.join();
        const double t = seconds(start);
        std::printf("zmq_send of the pre-rendered messages: %.3f s: %.0f messages/s, %.0f rows/s\n", t,
                    double(rendered.size()) / t, rowCount / t);
    }
    return 0;
}
