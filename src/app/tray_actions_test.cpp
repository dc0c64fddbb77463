/*
 * Pins the tray's Spanish texts word for word and follows the test ticket from its building to the
 * queue. The functions that just format run over tables of inputs, with ages added to a fixed
 * creation time so that no clock is read. The printer report reads a scripted spooler, and
 * TestTicket submits to a fake that records the job and can be told to refuse it.
 */
#include "app/tray_actions.h"

#include <gtest/gtest.h>

#include "escpos/ticket.h"
#include "escpos/tray_ticket.h"
#include "testing/fake_platform.h"
#include "testing/fake_spooler.h"
#include "testing/fake_submitter.h"
#include "testing/system_env.h"

namespace corvane::app {
namespace {

namespace bits = platform::spooler_bits;

TEST(QueueTitleTest, SaysEmptyOrCountsWithOneWording) {
  const struct {
    std::size_t pending;
    const char* title;
  } cases[] = {
      {0, "Cola de impresión: vacía"},
      {1, "Cola de impresión: 1 pendiente(s)"},
      {12, "Cola de impresión: 12 pendiente(s)"},
  };
  for (const auto& c : cases) EXPECT_EQ(QueueTitle(c.pending), c.title) << c.pending;
}

TEST(StatusReportTest, OneLinePerPrinterInListingOrder) {
  testing::FakeSpooler spooler;
  spooler.printers = std::vector<std::string>{"Zeta", "Caja", "Cocina", "Barra", "Perdida"};
  spooler.states["Zeta"] = {};
  // The toner bit alone leaves the printer ok, so its line keeps the check mark and gains "(poco
  // papel)". Barra, with a door bit as well, shows that the suffix also follows a failing state's
  // reason.
  spooler.states["Caja"] = {true, "", bits::kTonerLow, 0};
  spooler.states["Cocina"] = {true, "", bits::kPaperOut, 0};
  spooler.states["Barra"] = {true, "", bits::kDoorOpen | bits::kTonerLow, 0};
  // "Perdida" cannot be opened.
  spooler.states["Perdida"] = {false, "impresora no encontrada: no existe", 0, 0};
  EXPECT_EQ(StatusReport(spooler),
            "✔  Zeta\n"
            "✔  Caja  (poco papel)\n"
            "✖  Cocina — sin papel\n"
            "✖  Barra — tapa abierta  (poco papel)\n"
            "✖  Perdida — impresora no encontrada: no existe\n");
}

// An empty list and a listing that fails are told apart: the first gets a fixed sentence, the
// second the spooler's own message after a fixed prefix.
TEST(StatusReportTest, NoPrintersOrNoListing) {
  testing::FakeSpooler spooler;
  EXPECT_EQ(StatusReport(spooler), "No hay impresoras instaladas.");
  spooler.printers = MakeError("EnumPrinters: acceso denegado");
  EXPECT_EQ(StatusReport(spooler), "No se pudo leer la lista de impresoras: EnumPrinters: acceso denegado");
}

TEST(TestTicketNoticeTest, SaysWhereItPrintedOrWhyNot) {
  const struct {
    Json summary;
    std::string notice;
  } cases[] = {
      {Json{{"state", "printed"}, {"error", ""}}, "Ticket de prueba impreso en Caja"},
      // Failed: not in the queue, so no retry is promised.
      {Json{{"state", "failed"}, {"error", "no se pudo guardar el trabajo: disco lleno"}},
       "El ticket de prueba no se imprimió: no se pudo guardar el trabajo: disco lleno"},
      {Json{{"state", "queued"}, {"error", "no hay impresora predeterminada"}},
       "El ticket de prueba quedó en cola: no hay impresora predeterminada. Se reintentará automáticamente."},
      // The first attempt was still running when the wait ran out.
      {Json{{"state", "printing"}, {"error", ""}}, "El ticket de prueba se sigue imprimiendo en Caja"},
      {Json{{"state", "queued"}}, "El ticket de prueba quedó en cola: . Se reintentará automáticamente."},
  };
  // The states "printed" and "printing" name the printer, the other two give the reason. The row
  // without an "error" field goes through StringField, which yields an empty string for an absent
  // field, so the notice is still built.
  for (const auto& c : cases) EXPECT_EQ(TestTicketNotice(c.summary, "Caja"), c.notice) << c.summary.dump();
}

TEST(JobTextsTest, PrinterAgeAndReason) {
  const target::PrintTarget caja = target::SpoolerPrinter{"Caja"};
  // No name and port 0: the label falls back to the address, which is expected with port 9100
  // filled in.
  const target::PrintTarget network = target::NetworkPrinter{"192.168.1.50", 0};
  const Time created = Time::FromUnixNanos(1'700'000'000'000'000'000);
  using std::chrono::minutes;
  using std::chrono::seconds;
  // The ages sit at the edges of AgeText's ranges: 59 s is 0 whole minutes, 1 min is the first
  // value counted in minutes, 59 min the last, and 125 min gives 125 / 60 = 2 h, rounded down.
  const struct {
    queue::LiveJob job;
    std::chrono::seconds age;
    std::string row;
    bool failing;
  } cases[] = {
      {{"1", caja, queue::JobState::kQueued, 2, "sin papel", created},
       seconds(59),
       "Caja · hace menos de 1 min · sin papel",
       true},
      {{"2", network, queue::JobState::kQueued, 1, "sin conexión", created},
       minutes(59),
       "192.168.1.50:9100 · hace 59 min · sin conexión",
       true},
      {{"3", target::PrintTarget{}, queue::JobState::kQueued, 0, "", created},
       minutes(125),
       "impresora predeterminada · hace 2 h · en espera",
       false},
      // Being retried: still failing until an attempt succeeds.
      {{"4", caja, queue::JobState::kPrinting, 1, "sin papel", created},
       minutes(1),
       "Caja · hace 1 min · imprimiendo",
       true},
      {{"5", caja, queue::JobState::kPrinting, 0, "", created},
       minutes(1),
       "Caja · hace 1 min · imprimiendo",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JobRowTitle(c.job, created.Add(c.age)), c.row);
    // Jobs 4 and 5 have the same row text, but only 4 has a failed attempt and its error behind
    // it, so Failing must look past the state.
    EXPECT_EQ(Failing(c.job), c.failing) << c.row;
  }
  // The count comes from the caller, not from the job: 1 takes "trabajo", 3 takes "trabajos".
  EXPECT_EQ(FailingTooltip(1, cases[0].job), "1 trabajo sin imprimir: Caja — sin papel");
  EXPECT_EQ(FailingTooltip(3, cases[1].job), "3 trabajos sin imprimir: 192.168.1.50:9100 — sin conexión");
  EXPECT_EQ(ReadyNotice(8766), "Corvane está listo para imprimir (puerto 8766)");
}

TEST(TestTicketTest, GoesToTheDefaultPrinterAtTheConfiguredWidth) {
  config::Config cfg;
  cfg.WidthDots = 384;
  testing::FakeSubmitter queue;
  const Json summary = TestTicket(cfg, testing::NoPictures(), testing::SystemEnv(), queue);
  EXPECT_EQ(summary["state"], "printed");
  ASSERT_EQ(queue.jobs.size(), 1u);
  EXPECT_EQ(queue.jobs[0].name, "Corvane test");
  EXPECT_EQ(target::TargetKey(queue.jobs[0].target), target::TargetKey(target::PrintTarget{}));
  escpos::TicketEnv narrow{testing::NoPictures(), testing::SystemEnv()};
  narrow.width_dots = 384;
  EXPECT_EQ(queue.jobs[0].data, escpos::BuildTicket(escpos::TestTicketParams(), narrow).value());
  // The same ticket at TicketEnv's own default width must differ; otherwise the equality above
  // would not prove that the configured 384 was used.
  escpos::TicketEnv wide{testing::NoPictures(), testing::SystemEnv()};
  EXPECT_NE(queue.jobs[0].data, escpos::BuildTicket(escpos::TestTicketParams(), wide).value());
}

TEST(TestTicketTest, AWidthBeyondTheBoundQueuesNothingAndSaysWhy) {
  config::Config cfg;
  // Too wide for BuildTicket, so TestTicket returns before it reaches Submit and the fake records
  // no job.
  cfg.WidthDots = 100000;
  testing::FakeSubmitter queue;
  const Json summary = TestTicket(cfg, testing::NoPictures(), testing::SystemEnv(), queue);
  EXPECT_TRUE(queue.jobs.empty());
  EXPECT_EQ(summary["state"], "failed");
  EXPECT_FALSE(summary["error"].get<std::string>().empty());
  EXPECT_EQ(TestTicketNotice(summary, "Caja"),
            "El ticket de prueba no se imprimió: " + summary["error"].get<std::string>());
}

TEST(TestTicketTest, TheQueuesRefusalIsShownAsAFailure) {
  config::Config cfg;
  testing::FakeSubmitter queue;
  queue.refusal = MakeError("no se pudo guardar el trabajo: carpeta de solo lectura");
  const Json summary = TestTicket(cfg, testing::NoPictures(), testing::SystemEnv(), queue);
  // The fake records the job even when it refuses it: a count of 1 shows that the failure came
  // from Submit and not from building the ticket.
  EXPECT_EQ(queue.jobs.size(), 1u);
  EXPECT_EQ(summary,
            (Json{{"state", "failed"}, {"error", "no se pudo guardar el trabajo: carpeta de solo lectura"}}));
  EXPECT_EQ(TestTicketNotice(summary, "Caja"),
            "El ticket de prueba no se imprimió: no se pudo guardar el trabajo: carpeta de solo lectura");
}

TEST(SiteTextsTest, MarksAndQuestion) {
  EXPECT_EQ(SiteTitle("https://a.example", true), "✔ https://a.example");
  EXPECT_EQ(SiteTitle("https://a.example", false), "✖ https://a.example");
  EXPECT_EQ(RemoveSiteQuestion("https://a.example"),
            "¿Quitar el permiso de:\n\nhttps://a.example\n\nVolverá a preguntar la próxima vez que intente "
            "imprimir.");
}

}  // namespace
}  // namespace corvane::app
