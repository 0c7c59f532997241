export default function Dashboard() {
  return <main className="p-4 text-muted-foreground">Iniciando Orvel Agent…</main>;
}
