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

TEST(StatusReportTest, NoPrintersOrNoListing) {
  testing::FakeSpooler spooler;
  EXPECT_EQ(StatusReport(spooler), "No hay impresoras instaladas.");
  spooler.printers = MakeError("EnumPrinters: acceso denegado");
  EXPECT_EQ(StatusReport(spooler), "No se pudo leer la lista de impresoras: EnumPrinters: acceso denegado");
}

TEST(TestTicketNoticeTest, ShowsTheReasonUnlessPrinted) {
  const struct {
    Json summary;
    std::optional<std::string> notice;
  } cases[] = {
      {Json{{"state", "printed"}, {"error", ""}}, std::nullopt},
      // Failed: not in the queue, so no retry is promised.
      {Json{{"state", "failed"}, {"error", "no se pudo guardar el trabajo: disco lleno"}},
       "El ticket de prueba no se imprimió.\nMotivo: no se pudo guardar el trabajo: disco lleno"},
      {Json{{"state", "queued"}, {"error", "no hay impresora predeterminada"}},
       "El ticket de prueba quedó en cola.\nMotivo: no hay impresora predeterminada\n\nSe reintentará "
       "automáticamente."},
      // The first attempt was still running when the wait ran out.
      {Json{{"state", "printing"}, {"error", ""}},
       "El ticket de prueba quedó en cola.\nMotivo: \n\nSe reintentará automáticamente."},
      {Json{{"state", "queued"}},
       "El ticket de prueba quedó en cola.\nMotivo: \n\nSe reintentará automáticamente."},
  };
  for (const auto& c : cases) EXPECT_EQ(TestTicketNotice(c.summary), c.notice) << c.summary.dump();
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
  escpos::TicketEnv wide{testing::NoPictures(), testing::SystemEnv()};
  EXPECT_NE(queue.jobs[0].data, escpos::BuildTicket(escpos::TestTicketParams(), wide).value());
}

TEST(TestTicketTest, AWidthBeyondTheBoundQueuesNothingAndSaysWhy) {
  config::Config cfg;
  cfg.WidthDots = 100000;
  testing::FakeSubmitter queue;
  const Json summary = TestTicket(cfg, testing::NoPictures(), testing::SystemEnv(), queue);
  EXPECT_TRUE(queue.jobs.empty());
  EXPECT_EQ(summary["state"], "failed");
  EXPECT_FALSE(summary["error"].get<std::string>().empty());
  EXPECT_TRUE(TestTicketNotice(summary).has_value());
}

TEST(TestTicketTest, TheQueuesRefusalIsShownAsAFailure) {
  config::Config cfg;
  testing::FakeSubmitter queue;
  queue.refusal = MakeError("no se pudo guardar el trabajo: carpeta de solo lectura");
  const Json summary = TestTicket(cfg, testing::NoPictures(), testing::SystemEnv(), queue);
  EXPECT_EQ(queue.jobs.size(), 1u);
  EXPECT_EQ(summary,
            (Json{{"state", "failed"}, {"error", "no se pudo guardar el trabajo: carpeta de solo lectura"}}));
  EXPECT_EQ(
      TestTicketNotice(summary),
      "El ticket de prueba no se imprimió.\nMotivo: no se pudo guardar el trabajo: carpeta de solo lectura");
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
