// Counts the job-log rows that React draws, through the hook React offers its
// developer tools (production builds call it too). Runs before any script of
// the page. A row is a component whose first child is a table row; it counts
// when it rendered in a commit that it was not already part of unchanged.

declare global {
  interface Window {
    __rowRenders: { count: number };
    __REACT_DEVTOOLS_GLOBAL_HOOK__: unknown;
  }
}

export function installRenderCounter() {
  type Fiber = { type: unknown; flags: number; child: Fiber | null; sibling: Fiber | null };
  const PERFORMED_WORK = 1;
  window.__rowRenders = { count: 0 };
  let previous = new Set<Fiber>();
  const isRow = (f: Fiber) => typeof f.type !== 'string' && f.child?.type === 'tr';

  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    checkDCE: () => undefined,
    onScheduleFiberRoot: () => undefined,
    onCommitFiberUnmount: () => undefined,
    onPostCommitFiberRoot: () => undefined,
    onCommitFiberRoot: (_id: number, root: { current: Fiber }) => {
      const seen = new Set<Fiber>();
      const stack: Fiber[] = [root.current];
      while (stack.length) {
        const f = stack.pop()!;
        if (isRow(f)) {
          seen.add(f);
          // An untouched subtree keeps its fiber objects, with the flags of an earlier commit.
          if (f.flags & PERFORMED_WORK && !previous.has(f)) window.__rowRenders.count++;
        }
        if (f.child) stack.push(f.child);
        if (f.sibling) stack.push(f.sibling);
      }
      previous = seen;
    },
  };
}
