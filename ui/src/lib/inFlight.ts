// A periodic request that never waits for the previous answer can, against an
// agent that answers slowly or not at all, take every connection the web view
// allows per host and hold the operator's own requests back behind it. A call
// made while `limit` earlier ones are still unanswered is skipped instead.
export function limitInFlight<T>(call: () => Promise<T>, limit: number): () => Promise<T> | undefined {
  let pending = 0;
  return () => {
    if (pending >= limit) return undefined;
    pending++;
    const done = () => {
      pending--;
    };
    const running = call();
    running.then(done, done);
    return running;
  };
}
