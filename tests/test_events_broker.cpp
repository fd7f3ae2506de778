// Live events against a real mosquitto (the mqtt_broker fixture) and a subscriber of the
// test's own: `panelbench-cli run --fixture` publishes every unit test as it ends; a broker
// stopped in the middle of a run and started again loses none (each arrives once by id, in
// order), a broker that takes the connection and never answers holds no run up, and the
// JUnit export of a run with a failed socket names the failing step's cause.
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <mutex>

#include "tests/support/CliRig.h"

using namespace pbtest;

namespace {

const QString kRecipe = QStringLiteral(PANELBENCH_SOURCE_DIR "/examples/recipes/bench-check.json");
const QString kDir = QStringLiteral(PANELBENCH_TEST_MQTT_DIR);

void Broker(const char* action) {
    QProcess::execute(QStringLiteral("bash"),
                      {QStringLiteral(PANELBENCH_SOURCE_DIR "/scripts/mqtt-broker.sh"), QString::fromLatin1(action), kDir});
}
int BrokerPort() {
    QFile f(kDir + QStringLiteral("/port"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
}

struct Message {
    QString topic;
    QJsonObject body;
};

// A consumer as a plant's would be: a lasting session (its messages wait at the broker
// while it is away), QoS 1, everything under the prefix.
class Subscriber {
public:
    Subscriber(const QString& prefix, const char* id) : filter_((prefix + QStringLiteral("/#")).toUtf8()) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(id, false, this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
            if (rc == 0) mosquitto_subscribe(m, nullptr, static_cast<Subscriber*>(self)->filter_.constData(), 1);
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* s = static_cast<Subscriber*>(self);
            std::lock_guard lock(s->mutex_);
            s->subscribed_ = true;
        });
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* s = static_cast<Subscriber*>(self);
            std::lock_guard lock(s->mutex_);
            s->messages_.append({QString::fromUtf8(m->topic),
                                 QJsonDocument::fromJson(QByteArray(static_cast<const char*>(m->payload), m->payloadlen)).object()});
        });
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        mosquitto_connect(mosq_, "127.0.0.1", BrokerPort(), 5);
        mosquitto_loop_start(mosq_);
    }
    ~Subscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    bool waitFor(const std::function<bool(const QList<Message>&)>& done, int ms = 120000) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            {
                std::lock_guard lock(mutex_);
                if (subscribed_ && done(messages_)) return true;
            }
            QThread::msleep(20);
        }
        return false;
    }
    QList<Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    QByteArray filter_;
    mosquitto* mosq_;
    std::mutex mutex_;
    bool subscribed_ = false;
    QList<Message> messages_;
};

QList<Message> UnitTests(const QList<Message>& all) {
    QList<Message> tests;
    for (const Message& m : all)
        if (m.topic.endsWith(QStringLiteral("/unit-test"))) tests << m;
    return tests;
}
QStringList DistinctIds(const QList<Message>& all) {
    QStringList ids;
    for (const Message& m : UnitTests(all))
        if (!ids.contains(m.body.value("messageId").toString())) ids << m.body.value("messageId").toString();
    return ids;
}

struct Bench {
    QTemporaryDir dir;
    SimProcess a1{{"--model", "v5", "--serial", "SN000001"}};
    SimProcess a2{{"--model", "v5", "--serial", "SN000002"}, true};
    SimProcess a3{{"--model", "v5", "--serial", "SN000003", "--stuck-input", "2=on"}};
    QProcessEnvironment env = [this] {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath("data"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
        return e;
    }();
    QString fixture() const {
        const auto socket = [](const char* name, const SimProcess& sim) {
            return QStringLiteral("{\"name\": \"%1\", \"%2\": \"%3\"}")
                .arg(QLatin1String(name),
                     sim.link().value(0) == QLatin1String("--serial") ? QStringLiteral("serial") : QStringLiteral("tcp"),
                     sim.address());
        };
        const QString path = dir.filePath("fixture.json");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("{\"schema\": 1, \"fixture\": \"Bench 3-up\", \"recipe\": \"%1\", \"sockets\": [%2, %3, %4]}")
                    .arg(kRecipe, socket("A1", a1), socket("A2", a2), socket("A3", a3))
                    .toUtf8());
        return path;
    }
    QStringList run(const QString& events) const {
        return {"run", "--fixture", fixture(), "--json", "--station", "line 7/b", "--events", events};
    }
    CliResult cli(const QStringList& args) const { return RunCli(args, 120000, env); }
    qint64 eventsWaiting() const {
        return QJsonDocument::fromJson(cli({"records", "status", "--json"}).out).object().value("eventsWaiting").toInteger(-1);
    }
    QJsonArray unitTests() const {
        return QJsonDocument::fromJson(cli({"records", "export", "--format", "json"}).out).object().value("recipeRuns").toArray();
    }
};

}  // namespace

TEST(EventsBroker, ABrokerStoppedMidRunAndStartedAgainGetsEveryUnitTestOnceInOrder) {
    Bench bench;
    ASSERT_TRUE(bench.a1.serving() && bench.a2.serving() && bench.a3.serving());
    const QString url = QStringLiteral("mqtt://127.0.0.1:%1/plant/hall-2").arg(BrokerPort());
    Subscriber consumer(QStringLiteral("plant/hall-2"), "plant-consumer");
    ASSERT_TRUE(consumer.waitFor([](const QList<Message>&) { return true; }));

    // Stopped as the first socket ends; the run ends with the broker away, and a second
    // one runs with it away throughout: their unit tests wait in the records.
    const CliResult first = RunCliActingWhen(
        bench.run(url), [](const QJsonObject& o) { return o.value("event").toString() == "result"; },
        [](qint64) { Broker("pause"); }, 120000, bench.env);
    EXPECT_EQ(first.exitCode, 5) << first.err.constData();
    EXPECT_EQ(bench.cli(bench.run(url)).exitCode, 5);
    EXPECT_GE(bench.eventsWaiting(), 3);
    Broker("resume");
    EXPECT_EQ(bench.cli(bench.run(url)).exitCode, 5);

    const QJsonArray kept = bench.unitTests();
    ASSERT_EQ(kept.size(), 9);
    ASSERT_TRUE(consumer.waitFor([&](const QList<Message>& all) { return DistinctIds(all).size() >= 9; }))
        << DistinctIds(consumer.messages()).join(' ').toStdString();
    const QList<Message> all = consumer.messages();
    const QStringList ids = DistinctIds(all);
    EXPECT_EQ(ids.size(), 9);
    // First arrivals in the order the unit tests ended: their place in the queue grows.
    QStringList seen;
    qint64 last = 0;
    for (const Message& m : UnitTests(all)) {
        if (seen.contains(m.body.value("messageId").toString())) continue;
        seen << m.body.value("messageId").toString();
        EXPECT_GT(m.body.value("sequence").toInteger(), last) << ids.join(' ').toStdString();
        last = m.body.value("sequence").toInteger();
    }
    // Each payload is the export's unit test, on the station's topic.
    QHash<qint64, QJsonObject> exported;
    for (const QJsonValue& v : kept) exported.insert(v.toObject().value("id").toInteger(), v.toObject());
    for (const Message& m : UnitTests(all)) {
        EXPECT_EQ(m.topic, "plant/hall-2/station/line_7_b/unit-test");
        const QJsonObject test = m.body.value("unitTest").toObject();
        EXPECT_EQ(test, exported.value(test.value("id").toInteger())) << QJsonDocument(m.body).toJson().constData();
        EXPECT_EQ(m.body.value("messageId").toString(),
                  QStringLiteral("line 7/b/%1/%2").arg(m.body.value("origin").toString()).arg(test.value("id").toInteger()));
        if (test.value("socket") == "A3") {
            EXPECT_EQ(test.value("verdict").toString(), "fail");
            EXPECT_EQ(test.value("cause").toObject().value("code").toString(), "input-mismatch");
        }
    }
    // ... and follows the schema of docs/records.schema.json.
    QJsonArray bodies;
    for (const Message& m : UnitTests(all)) bodies.append(m.body);
    QFile out(bench.dir.filePath("events.json"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(bodies).toJson()) > 0);
    out.close();
    const int valid = QProcess::execute(QStringLiteral("python3"),
        {"-c", "import json, sys, jsonschema\ns = json.load(open(sys.argv[2]))\n"
               "for b in json.load(open(sys.argv[1])): jsonschema.validate(b, {'$ref': '#/$defs/unitTestEvent', '$defs': s['$defs']})",
         out.fileName(), QStringLiteral(PANELBENCH_SOURCE_DIR "/docs/records.schema.json")});
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(bench.eventsWaiting(), 0);
    // The station's retained state is its last word; it beat while it ran.
    Subscriber late(QStringLiteral("plant/hall-2"), "late-consumer");
    ASSERT_TRUE(late.waitFor([](const QList<Message>& m) {
        for (const Message& x : m)
            if (x.topic.endsWith("/state")) return true;
        return false;
    }));
    for (const Message& m : late.messages())
        if (m.topic.endsWith("/state")) {
            EXPECT_EQ(m.body.value("state").toString(), "offline");
        }
    bool beat = false;
    for (const Message& m : all) beat = beat || m.topic == "plant/hall-2/station/line_7_b/heartbeat";
    EXPECT_TRUE(beat);
}

TEST(EventsBroker, AHungBrokerHoldsNoRunUpAndTheJunitExportNamesTheFailingCause) {
    Bench bench;
    ASSERT_TRUE(bench.a1.serving() && bench.a2.serving() && bench.a3.serving());
    // A password never rides in the URL: refused before any unit is touched.
    const CliResult refused = bench.cli(bench.run(QStringLiteral("mqtt://op:secret@127.0.0.1:1/plant")));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("--events-password-file")) << refused.err.constData();
    // Takes the connection (the kernel does) and never answers.
    QTcpServer hung;
    ASSERT_TRUE(hung.listen(QHostAddress::LocalHost, 0));
    const CliResult r = bench.cli(bench.run(QStringLiteral("mqtt://127.0.0.1:%1/plant").arg(hung.serverPort())));
    EXPECT_EQ(r.exitCode, 5) << r.err.constData();
    EXPECT_EQ(bench.eventsWaiting(), 3);

    const QString file = bench.dir.filePath("results.xml");
    ASSERT_EQ(bench.cli({"records", "export", "--format", "junit", "--output", file}).exitCode, 0);
    QHash<QString, QString> causeOf;  // by serial: each failing step's cause code
    for (const QJsonValue& v : bench.unitTests()) {
        const QJsonObject t = v.toObject();
        if (t.value("failingStep").isDouble())
            causeOf.insert(t.value("serial").toString(), t.value("steps").toArray()[t.value("failingStep").toInt() - 1]
                                                             .toObject().value("cause").toObject().value("code").toString());
    }
    ASSERT_EQ(causeOf.keys(), QStringList{"SN000003"});
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString recipe = bench.unitTests()[0].toObject().value("recipe").toString();
    QXmlStreamReader xml(&f);
    QString suite;
    QHash<QString, QStringList> failures;
    int suites = 0, cases = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"testsuite") {
            ++suites;
            suite = xml.attributes().value("name").toString();
            EXPECT_EQ(xml.attributes().value("hostname"), u"line 7/b");
            EXPECT_EQ(suite, xml.attributes().value("name").toString().section(u' ', 0, 0) + u' ' + recipe);
        } else if (xml.name() == u"testcase") {
            ++cases;
            EXPECT_EQ(xml.attributes().value("classname"), recipe);
        } else if (xml.name() == u"failure") {
            failures[suite.section(u' ', 0, 0)] << xml.attributes().value("type").toString();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(suites, 3);
    EXPECT_EQ(cases, 3 * bench.unitTests()[0].toObject().value("steps").toArray().size());
    EXPECT_EQ(failures, (QHash<QString, QStringList>{{"SN000003", {causeOf["SN000003"]}}}));
}
